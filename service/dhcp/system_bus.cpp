#include "service/dhcp/system_bus.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

namespace {

constexpr const char* NETWORK_MANAGER = "org.freedesktop.NetworkManager";
// D-Bus's default address of the system bus.
constexpr const char* DEFAULT_SYSTEM_BUS_SOCKET = "/var/run/dbus/system_bus_socket";

// The functions of sd-bus the reads use; their types come from the header, their code
// from the library loaded by name.
struct SdBus {
  decltype(&sd_bus_open_system) open_system;
  decltype(&sd_bus_close_unref) close_unref;
  decltype(&sd_bus_message_new_method_call) new_method_call;
  decltype(&sd_bus_message_append) append;
  decltype(&sd_bus_call_async) call_async;
  decltype(&sd_bus_process) process;
  decltype(&sd_bus_wait) wait;
  decltype(&sd_bus_slot_unref) slot_unref;
  decltype(&sd_bus_message_ref) message_ref;
  decltype(&sd_bus_message_unref) message_unref;
  decltype(&sd_bus_message_get_error) get_error;
  decltype(&sd_bus_message_peek_type) peek_type;
  decltype(&sd_bus_message_enter_container) enter;
  decltype(&sd_bus_message_exit_container) exit;
  decltype(&sd_bus_message_read_basic) read_basic;
  decltype(&sd_bus_message_skip) skip;
};

Result<SdBus> load_functions(const std::string& soname) {
  // Kept loaded: unloading libsystemd while its thread-local state lives is not safe.
  void* library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* error = dlerror();
    return Failure{error != nullptr ? error : soname + " not loaded"};
  }
  SdBus f{};
  bool complete = true;
  const auto bind = [&](const char* name, auto& function) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    complete = complete && function != nullptr;
  };
  bind("sd_bus_open_system", f.open_system);
  bind("sd_bus_close_unref", f.close_unref);
  bind("sd_bus_message_new_method_call", f.new_method_call);
  bind("sd_bus_message_append", f.append);
  bind("sd_bus_call_async", f.call_async);
  bind("sd_bus_process", f.process);
  bind("sd_bus_wait", f.wait);
  bind("sd_bus_slot_unref", f.slot_unref);
  bind("sd_bus_message_ref", f.message_ref);
  bind("sd_bus_message_unref", f.message_unref);
  bind("sd_bus_message_get_error", f.get_error);
  bind("sd_bus_message_peek_type", f.peek_type);
  bind("sd_bus_message_enter_container", f.enter);
  bind("sd_bus_message_exit_container", f.exit);
  bind("sd_bus_message_read_basic", f.read_basic);
  bind("sd_bus_message_skip", f.skip);
  if (!complete)
    return Failure{soname + " lacks the sd-bus functions"};
  return f;
}

// Loaded once per library name; a failure is tried again on the next pass.
Result<const SdBus*> sd_bus_functions(const std::string& soname) {
  static std::mutex mutex;
  static std::map<std::string, SdBus> loaded;
  const std::lock_guard lock(mutex);
  const auto it = loaded.find(soname);
  if (it != loaded.end())
    return &it->second;
  const Result<SdBus> f = load_functions(soname);
  if (!f)
    return Failure{f.reason()};
  return &loaded.emplace(soname, *f).first->second;
}

std::string error_text(int negative_errno) {
  return std::strerror(-negative_errno);
}

struct PendingCall {
  const SdBus* f;
  sd_bus_message* reply = nullptr;
};

int take_reply(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* call = static_cast<PendingCall*>(userdata);
  if (call->reply == nullptr)
    call->reply = call->f->message_ref(message);
  return 0;
}

class Message {
 public:
  Message(const SdBus* f, sd_bus_message* m) : f_(f), m_(m) {}
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() {
    if (m_ != nullptr)
      f_->message_unref(m_);
  }
  sd_bus_message* get() const { return m_; }

 private:
  const SdBus* f_;
  sd_bus_message* m_;
};

class SystemBus : public NetworkManagerBus {
 public:
  SystemBus(const SdBus* f, sd_bus* bus, const Deadline& until) : f_(f), bus_(bus), until_(until) {}
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;
  ~SystemBus() override { f_->close_unref(bus_); }

  Result<std::vector<std::string>> object_paths(const std::string& path, const char* interface,
                                                const char* property) override {
    const Result<sd_bus_message*> got = get_property(path, interface, property);
    if (!got)
      return Failure{got.reason()};
    sd_bus_message* reply = *got;
    const Message owned(f_, reply);
    char type = 0;
    const char* contents = nullptr;
    if (f_->peek_type(reply, &type, &contents) <= 0 || type != 'v' || contents == nullptr)
      return Failure{"not a variant"};
    const bool many = std::strcmp(contents, "ao") == 0;
    if (!many && std::strcmp(contents, "o") != 0)
      return Failure{std::string("a property of type ") + contents};
    std::vector<std::string> paths;
    if (f_->enter(reply, 'v', contents) <= 0 || (many && f_->enter(reply, 'a', "o") <= 0))
      return Failure{"unreadable reply"};
    for (;;) {
      const char* value = nullptr;
      const int r = f_->read_basic(reply, 'o', &value);
      if (r < 0)
        return Failure{"unreadable reply"};
      if (r == 0 || value == nullptr)
        break;
      paths.emplace_back(value);
      if (!many)
        break;
    }
    return paths;
  }

  Result<std::vector<std::pair<std::string, std::string>>> string_entries(
      const std::string& path, const char* interface, const char* property) override {
    const Result<sd_bus_message*> got = get_property(path, interface, property);
    if (!got)
      return Failure{got.reason()};
    sd_bus_message* reply = *got;
    const Message owned(f_, reply);
    if (f_->enter(reply, 'v', "a{sv}") <= 0 || f_->enter(reply, 'a', "{sv}") <= 0)
      return Failure{"not a dictionary of variants"};
    std::vector<std::pair<std::string, std::string>> entries;
    for (;;) {
      const int r = f_->enter(reply, 'e', "sv");
      if (r == 0)
        break;
      const char* key = nullptr;
      char type = 0;
      const char* contents = nullptr;
      if (r < 0 || f_->read_basic(reply, 's', &key) <= 0 || key == nullptr ||
          f_->peek_type(reply, &type, &contents) <= 0 || contents == nullptr)
        return Failure{"unreadable reply"};
      if (std::strcmp(contents, "s") == 0) {
        const char* value = nullptr;
        if (f_->enter(reply, 'v', "s") <= 0 || f_->read_basic(reply, 's', &value) <= 0 ||
            value == nullptr || f_->exit(reply) < 0)
          return Failure{"unreadable reply"};
        entries.emplace_back(key, value);
      } else if (f_->skip(reply, "v") < 0)
        return Failure{"unreadable reply"};
      if (f_->exit(reply) < 0)
        return Failure{"unreadable reply"};
    }
    return entries;
  }

 private:
  // org.freedesktop.DBus.Properties.Get, answered by until or given up: the reply, owned
  // by the caller, or why not.
  Result<sd_bus_message*> get_property(const std::string& path, const char* interface,
                                       const char* property) {
    sd_bus_message* request = nullptr;
    int r = f_->new_method_call(bus_, &request, NETWORK_MANAGER, path.c_str(),
                                "org.freedesktop.DBus.Properties", "Get");
    if (r < 0)
      return Failure{"no request: " + error_text(r)};
    const Message owned_request(f_, request);
    r = f_->append(request, "ss", interface, property);
    if (r < 0)
      return Failure{"no request: " + error_text(r)};
    const auto left = until_.at - until_.now();
    if (left <= QueryClock::duration::zero())
      return Failure{"out of time"};
    PendingCall call{f_};
    sd_bus_slot* slot = nullptr;
    r = f_->call_async(bus_, &slot, request, take_reply, &call, microseconds(left));
    if (r < 0)
      return Failure{"not sent: " + error_text(r)};
    // Our own loop, so the wait for the connection's set-up is bounded as well.
    std::string failure;
    while (call.reply == nullptr) {
      const auto remaining = until_.at - until_.now();
      if (remaining <= QueryClock::duration::zero()) {
        failure = "no answer in time";
        break;
      }
      r = f_->process(bus_, nullptr);
      if (r < 0) {
        failure = "bus failed: " + error_text(r);
        break;
      }
      if (r > 0)
        continue;
      r = f_->wait(bus_, microseconds(remaining));
      if (r < 0 && r != -EINTR) {
        failure = "bus failed: " + error_text(r);
        break;
      }
    }
    // Drops the call's callback, so a late reply finds nothing to write to.
    f_->slot_unref(slot);
    if (call.reply == nullptr)
      return Failure{failure};
    if (const sd_bus_error* error = f_->get_error(call.reply)) {
      Failure failed{std::string(error->name != nullptr ? error->name : "error") +
                     (error->message != nullptr ? std::string(": ") + error->message : "")};
      f_->message_unref(call.reply);
      return failed;
    }
    return call.reply;
  }

  static std::uint64_t microseconds(QueryClock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us < 1 ? 1 : static_cast<std::uint64_t>(us);
  }

  const SdBus* f_;
  sd_bus* bus_;
  Deadline until_;
};

// Where no bus can be, libsystemd is not loaded at all (a few milliseconds saved).
bool system_bus_may_exist() {
  return std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr ||
         access(DEFAULT_SYSTEM_BUS_SOCKET, F_OK) == 0;
}

}  // namespace

Result<std::unique_ptr<NetworkManagerBus>> open_system_bus(const std::string& library,
                                                           const Deadline& until) {
  if (!system_bus_may_exist())
    return Failure{std::string("no system bus: no ") + DEFAULT_SYSTEM_BUS_SOCKET};
  const Result<const SdBus*> functions = sd_bus_functions(library);
  if (!functions)
    return Failure{functions.reason()};
  const SdBus* f = *functions;
  sd_bus* bus = nullptr;
  const int r = f->open_system(&bus);
  if (r < 0)
    return Failure{"no system bus: " + error_text(r)};
  return std::unique_ptr<NetworkManagerBus>(std::make_unique<SystemBus>(f, bus, until));
}
