# One interface target carries the language level, warnings and Qt strictness;
# every target of the project links it.
add_library(kassonic_common INTERFACE)
target_compile_features(kassonic_common INTERFACE cxx_std_20)
target_compile_options(kassonic_common INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
target_compile_definitions(kassonic_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  KASSONIC_VERSION="${PROJECT_VERSION}"
  KASSONIC_COUNTRY_CODE="${KASSONIC_COUNTRY_CODE}")
target_include_directories(kassonic_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(KASSONIC_SANITIZE)
  target_compile_options(kassonic_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kassonic_common INTERFACE -fsanitize=address,undefined)
endif()

# kassonic_library(NAME DIR DEPS...): a static library made of the sources
# directly in DIR (subfolders are libraries of their own; a main.cpp is a program's).
function(kassonic_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC kassonic_common ${ARGN})
endfunction()
