# Writes OUTPUT, a C++ file that holds the numbered .sql files of DIRECTORY as the array
# NAME, so the server carries its migrations inside the binary. Run with cmake -P.
file(GLOB files "${DIRECTORY}/*.sql")
list(SORT files)
set(body "")
set(expected 1)
foreach(file IN LISTS files)
  get_filename_component(base "${file}" NAME)
  if(NOT base MATCHES "^([0-9]+)_[a-z0-9_]+\\.sql$")
    message(FATAL_ERROR "${file}: migrations are named NNNN_words.sql")
  endif()
  math(EXPR number "${CMAKE_MATCH_1}")
  if(NOT number EQUAL expected)
    message(FATAL_ERROR "${file}: expected migration number ${expected}")
  endif()
  math(EXPR expected "${expected} + 1")
  file(READ "${file}" sql)
  string(FIND "${sql}" ")migration\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the literal's closing delimiter")
  endif()
  string(APPEND body "    {${number}, \"${base}\", R\"migration(${sql})migration\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_migrations.cmake from ${DIRECTORY}; do not edit.
#include \"storage/migrations.hpp\"

namespace vorenta::server {

namespace {
const Migration kMigrations[] = {
${body}};
}  // namespace

std::span<const Migration> ${NAME}() { return kMigrations; }

}  // namespace vorenta::server
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
