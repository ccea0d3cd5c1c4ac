# cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -P EmbedFile.cmake
# Writes <name>[] and <name>_len with the bytes of <file>.
file(READ ${INPUT} hex HEX)
# The name alone: the text of the source is then the same in every checkout.
get_filename_component(input_name ${INPUT} NAME)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${input_name}; do not edit.\n"
"extern \"C\" {\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const unsigned int ${SYMBOL}_len;\n"
"alignas(16) const unsigned char ${SYMBOL}[] = {\n  ${bytes}0x00\n};\n"
"const unsigned int ${SYMBOL}_len = ${size};\n"
"}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
