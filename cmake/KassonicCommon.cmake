# One interface target carries the language level, warnings and Qt strictness;
# every target of the project links it.
add_library(kassonic_common INTERFACE)
target_compile_features(kassonic_common INTERFACE cxx_std_20)
# (C++ only: the Windows resource compiler takes none of them)
target_compile_options(kassonic_common INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)
target_compile_definitions(kassonic_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  KASSONIC_VERSION="${PROJECT_VERSION}"
  KASSONIC_COUNTRY_CODE="${KASSONIC_COUNTRY_CODE}")
target_include_directories(kassonic_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(WIN32)
  # wide-character Win32 calls, Windows 10 API level, no min/max macros
  target_compile_definitions(kassonic_common INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()
if(KASSONIC_SANITIZE)
  target_compile_options(kassonic_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kassonic_common INTERFACE -fsanitize=address,undefined)
endif()

# kassonic_library(NAME DIR DEPS...): a static library made of the sources
# directly in DIR (subfolders are libraries of their own; a main.cpp is a program's).
# X_unix.cpp is the Linux side and X_win.cpp the Windows side of one header.
function(kassonic_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(WIN32)
    list(FILTER _src EXCLUDE REGEX "_unix\\.cpp$")
  else()
    list(FILTER _src EXCLUDE REGEX "_win\\.cpp$")
  endif()
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC kassonic_common ${ARGN})
  kassonic_precompile(${name})
endfunction()

# The cross build parses the Qt headers once per target instead of once per
# file: a precompiled header of the ones nearly every file includes.
function(kassonic_precompile target)
  if(NOT WIN32)
    return()
  endif()
  set(_headers <QByteArray> <QList> <QObject> <QString> <QVariant> <functional> <memory>)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  if("Qt6::Widgets" IN_LIST _libs)
    list(APPEND _headers <QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
