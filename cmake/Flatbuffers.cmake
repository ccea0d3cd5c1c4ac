# Schema compilation with Debian's flatc.
#
# project_flatbuffers(<target>
#     SCHEMAS <a.fbs...>            schemas compiled to headers and .bfbs
#     [INCLUDE_DIRS <dir...>]       -I folders for includes between schemas
#     [EMBED]                       also embed each .bfbs as <name>_bfbs / <name>_bfbs_len
#     [FLATC_ARGS <arg...>])        extra arguments for the C++ generator
#
# Creates an INTERFACE library <target> (or STATIC when EMBED is given)
# whose include folder holds <name>_generated.h; the .bfbs files lie in
# ${CMAKE_CURRENT_BINARY_DIR}/<target>/bfbs, the variable <target>_BFBS_DIR
# names that folder and <target>_BFBS_FILES the files in it.
find_program(FLATC_EXECUTABLE flatc REQUIRED)

# The schemas <schema> includes, directly or through others, so that a change
# of an included schema regenerates the header and .bfbs of the including one.
function(_project_flatbuffers_includes schema search_dirs out)
  set(seen)
  set(todo ${schema})
  while(todo)
    list(POP_FRONT todo current)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${current})
    file(STRINGS ${current} lines REGEX "^[ \t]*include[ \t]+\"[^\"]+\"")
    get_filename_component(current_dir ${current} DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" inc "${line}")
      foreach(dir IN LISTS current_dir search_dirs)
        get_filename_component(candidate ${inc} ABSOLUTE BASE_DIR ${dir})
        if(EXISTS ${candidate})
          if(NOT candidate IN_LIST seen)
            list(APPEND seen ${candidate})
            list(APPEND todo ${candidate})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(project_flatbuffers target)
  # NOT_EMBEDDED: names (without .fbs) of schemas that EMBED leaves out.
  cmake_parse_arguments(ARG "EMBED" "" "SCHEMAS;INCLUDE_DIRS;FLATC_ARGS;NOT_EMBEDDED" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}/include)
  set(bfbs_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}/bfbs)
  set(embed_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}/embed)
  file(MAKE_DIRECTORY ${gen_dir} ${bfbs_dir} ${embed_dir})
  set(inc_args)
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    list(APPEND inc_args -I ${dir})
  endforeach()
  set(headers)
  set(bfbs_files)
  set(embed_sources)
  foreach(schema IN LISTS ARG_SCHEMAS)
    get_filename_component(abs ${schema} ABSOLUTE)
    get_filename_component(name ${schema} NAME_WE)
    set(header ${gen_dir}/${name}_generated.h)
    set(bfbs ${bfbs_dir}/${name}.bfbs)
    # A schema may carry generator arguments of its own in the source
    # property FLATC_ARGS (e.g. --scoped-enums).
    _project_flatbuffers_includes(${abs} "${ARG_INCLUDE_DIRS}" included)
    get_source_file_property(schema_args ${abs} FLATC_ARGS)
    if(NOT schema_args)
      set(schema_args)
    endif()
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${FLATC_EXECUTABLE} --cpp --gen-object-api --gen-compare --keep-prefix
              ${ARG_FLATC_ARGS} ${schema_args} ${inc_args} -o ${gen_dir} ${abs}
      DEPENDS ${abs} ${included}
      COMMENT "flatc --cpp ${name}.fbs"
      VERBATIM)
    add_custom_command(
      OUTPUT ${bfbs}
      COMMAND ${FLATC_EXECUTABLE} --binary --schema --bfbs-comments --bfbs-builtins
              ${inc_args} -o ${bfbs_dir} ${abs}
      DEPENDS ${abs} ${included}
      COMMENT "flatc --schema ${name}.fbs"
      VERBATIM)
    list(APPEND headers ${header})
    list(APPEND bfbs_files ${bfbs})
    if(ARG_EMBED AND NOT name IN_LIST ARG_NOT_EMBEDDED)
      set(src ${embed_dir}/${name}_bfbs.cpp)
      add_custom_command(
        OUTPUT ${src}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${bfbs} -DOUTPUT=${src} -DSYMBOL=${name}_bfbs
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
        DEPENDS ${bfbs} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
        COMMENT "embed ${name}.bfbs"
        VERBATIM)
      list(APPEND embed_sources ${src})
    endif()
  endforeach()
  add_custom_target(${target}_gen DEPENDS ${headers} ${bfbs_files})
  if(ARG_EMBED)
    add_library(${target} STATIC ${embed_sources} ${headers})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC ${gen_dir})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${gen_dir})
  endif()
  add_dependencies(${target} ${target}_gen)
  set(${target}_BFBS_DIR ${bfbs_dir} PARENT_SCOPE)
  set(${target}_BFBS_FILES ${bfbs_files} PARENT_SCOPE)
endfunction()
