# cmake -DINPUT=file.js -DOUTPUT=file.cpp -DFUNCTION=name -DHEADER=header.h -P embed_text.cmake
# The file as a C++ string that FUNCTION() returns.
file(READ ${INPUT} text)
set(delimiter "pac_text")
file(WRITE ${OUTPUT}
  "#include \"${HEADER}\"\n\nstd::string_view ${FUNCTION}() {\n"
  "  static constexpr char text[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return {text, sizeof text - 1};\n}\n")
