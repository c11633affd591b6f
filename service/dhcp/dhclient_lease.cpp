#include "service/dhcp/dhclient_lease.h"

#include <optional>
#include <vector>

#include "service/common/ascii.h"
#include "service/dhcp/hex_text.h"
#include "service/dhcp/wpad_url.h"

namespace {

constexpr std::string_view WPAD_OPTION_NAMES[] = {"wpad", "wpad-url", "option-252", "unknown-252"};

enum class TokenKind { word, string, semicolon, open, close };

struct Token {
  TokenKind kind;
  std::string text;  // a string's text with its escapes resolved
};

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<Token> next() {
    skip_blanks_and_comments();
    if (at_ >= text_.size())
      return std::nullopt;
    const char c = text_[at_];
    if (c == ';')
      return punctuation(TokenKind::semicolon);
    if (c == '{')
      return punctuation(TokenKind::open);
    if (c == '}')
      return punctuation(TokenKind::close);
    if (c == '"')
      return quoted();
    return word();
  }

 private:
  void skip_blanks_and_comments() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n')
          ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else {
        return;
      }
    }
  }

  Token punctuation(TokenKind kind) {
    ++at_;
    return {kind, {}};
  }

  Token word() {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '{' || c == '}' ||
          c == '"' || c == '#') {
        break;
      }
      ++at_;
    }
    return {TokenKind::word, std::string(text_.substr(start, at_ - start))};
  }

  // An unterminated string runs to the end of the text, which closes no block.
  Token quoted() {
    ++at_;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (c != '\\' || at_ >= text_.size()) {
        out.push_back(c);
        continue;
      }
      out.push_back(escaped());
    }
    ++at_;
    return {TokenKind::string, std::move(out)};
  }

  char escaped() {
    const char c = text_[at_++];
    switch (c) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      case 'r':
        return '\r';
      case 'b':
        return '\b';
      case 'x': {
        int value = 0;
        int digits = 0;
        while (digits < 2 && at_ < text_.size() && hex_digit_value(text_[at_]) >= 0) {
          value = value * 16 + hex_digit_value(text_[at_++]);
          ++digits;
        }
        return digits == 0 ? 'x' : static_cast<char>(value);
      }
      default:
        break;
    }
    if (!is_octal(c))
      return c;
    int value = c - '0';
    for (int digits = 1; digits < 3 && at_ < text_.size() && is_octal(text_[at_]); ++digits) {
      value = value * 8 + (text_[at_++] - '0');
    }
    return static_cast<char>(value & 0xff);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool is_wpad_option_name(const std::string& name) {
  for (const std::string_view n : WPAD_OPTION_NAMES) {
    if (name == n)
      return true;
  }
  return false;
}

// Nothing for a statement inside a lease block that names another option; for one that
// names the WPAD option, its URL, none when that is not valid.
std::optional<std::optional<std::string>> wpad_statement_value(
    const std::vector<Token>& statement) {
  if (statement.size() != 3)
    return std::nullopt;
  if (statement[0].kind != TokenKind::word || statement[0].text != "option")
    return std::nullopt;
  if (statement[1].kind != TokenKind::word || !is_wpad_option_name(statement[1].text)) {
    return std::nullopt;
  }
  const Token& value = statement[2];
  if (value.kind == TokenKind::string)
    return std::make_optional(checked_wpad_url(value.text));
  if (value.kind != TokenKind::word)
    return std::nullopt;
  const std::optional<std::string> bytes = bytes_from_colon_hex(value.text);
  if (!bytes)
    return std::make_optional(std::optional<std::string>());
  return std::make_optional(checked_wpad_url(*bytes));
}

}  // namespace

std::optional<std::string> dhclient_lease_wpad_url(std::string_view text) {
  Scanner scanner(text);
  std::optional<std::string> newest;
  int depth = 0;
  bool in_lease = false;   // inside a top-level "lease {" block
  bool saw_lease = false;  // the last top-level word was "lease"
  std::optional<std::string> block_url;
  std::vector<Token> statement;
  while (std::optional<Token> token = scanner.next()) {
    switch (token->kind) {
      case TokenKind::open:
        if (depth == 0 && saw_lease) {
          in_lease = true;
          block_url.reset();
        }
        ++depth;
        statement.clear();
        break;
      case TokenKind::close:
        if (depth > 0 && --depth == 0 && in_lease) {
          newest = block_url;
          in_lease = false;
        }
        statement.clear();
        break;
      case TokenKind::semicolon:
        if (in_lease && depth == 1) {
          if (std::optional<std::optional<std::string>> url = wpad_statement_value(statement))
            block_url = *url;
        }
        statement.clear();
        break;
      default:
        statement.push_back(*token);
        break;
    }
    saw_lease = depth == 0 && token->kind == TokenKind::word && token->text == "lease";
  }
  return newest;
}
