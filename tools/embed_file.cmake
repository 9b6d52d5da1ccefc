# Turns the sample file into a C++ byte array.
# cmake -DINPUT=file -DOUTPUT=file.cpp -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){20})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include \"sample_scene.h\"\n\nnamespace tarvik {\n\n"
  "const unsigned char kSamplePgm[] = {\n${body}\n};\n"
  "const size_t kSamplePgmBytes = ${bytes};\n\n}  // namespace tarvik\n")
