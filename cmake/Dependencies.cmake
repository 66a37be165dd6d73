# All third-party libraries come from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
# Nettle's HKDF and AES for the keyring session: libcurl's own dependencies
# load it anyway, and unlike OpenSSL's EVP interface it sets nothing up
# before its first use.
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# cpp-httplib's .pc carries the feature defines its library was built with;
# compiling against it without them breaks in odd ways.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# ICU's case mapping and libphonenumber are linked into the i18n plugin
# (see the top-level CMakeLists.txt), not into the program.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# libphonenumber ships no pkg-config or CMake files. Its classes derive from
# protobuf's, whose type information the sanitizer build's checks need.
find_library(PHONENUMBER_LIB phonenumber REQUIRED)
find_library(PROTOBUF_LIB protobuf REQUIRED)
# libcsv (a C library) neither. Its static archive is linked in: a command
# that reads no CSV then pays nothing for it at start-up.
find_library(CSV_ARCHIVE NAMES libcsv.a csv REQUIRED)
find_path(CSV_INCLUDE_DIR csv.h REQUIRED)
# yaml-cpp and fmt are linked in too (fmt as its headers hold it): with
# libstdc++ linked into the program (CMakeLists.txt), no command loads and
# relocates C++ shared libraries at start-up.
find_library(YAMLCPP_ARCHIVE NAMES libyaml-cpp.a REQUIRED)

# What the program links.
add_library(quon_program_deps INTERFACE)
add_library(quon::program_deps ALIAS quon_program_deps)
target_link_libraries(quon_program_deps INTERFACE
  fmt::fmt-header-only nlohmann_json::nlohmann_json OpenSSL::SSL OpenSSL::Crypto
  PkgConfig::CURL PkgConfig::NETTLE ${YAMLCPP_ARCHIVE} ZLIB::ZLIB
  ${CSV_ARCHIVE} Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(quon_program_deps INTERFACE ${CSV_INCLUDE_DIR} ${YAMLCPP_INCLUDE_DIRS})

# The same plus cpp-httplib (and the brotli encoder under it), the HTTP
# server of the sandbox, the tests and the benchmarks. The program has no
# server but the login callback's, which needs none of it.
add_library(quon_deps INTERFACE)
add_library(quon::deps ALIAS quon_deps)
target_link_libraries(quon_deps INTERFACE quon_program_deps PkgConfig::HTTPLIB)
