# `make package`: Debian packages built by CPack from the install rules, one
# per component: quon (the program, its manual pages and completion
# scripts) and quon-sandbox (the stand-in backend with its seed data).
set(QUON_PACKAGE_MAINTAINER "quon developers <dev@quon.example>"
  CACHE STRING "Maintainer field of the Debian packages")

# Every package carries its copyright file and a changelog in
# /usr/share/doc/<package>, as Debian policy asks. The version has no Debian
# revision (a native package), so the changelog is changelog.gz.
string(TIMESTAMP QUON_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QUON_CHANGELOG_COMMIT "${QUON_BUILD_COMMIT}")
if(QUON_CHANGELOG_COMMIT STREQUAL "")
  set(QUON_CHANGELOG_COMMIT "unknown")
endif()
function(quon_package_docs package component)
  set(QUON_PACKAGE_NAME ${package})
  set(dir ${CMAKE_BINARY_DIR}/packaging/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${dir}/changelog @ONLY)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} ${ARGN})
endfunction()
quon_package_docs(quon quon)
if(TARGET quon-sandbox)
  quon_package_docs(quon-sandbox sandbox EXCLUDE_FROM_ALL)
endif()

# cpack packages what is built and builds nothing itself (the `package`
# target still builds everything first), so a test can package the tree it
# runs from.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quon)
set(CPACK_PACKAGE_VERSION ${QUON_BUILD_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUON_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quon)
if(TARGET quon-sandbox)
  list(APPEND CPACK_COMPONENTS_ALL sandbox)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_QUON_PACKAGE_NAME quon)
set(CPACK_COMPONENT_QUON_DESCRIPTION
  "command line client for the quon call-center backend
quon signs in with OAuth 2.1 and PKCE in the browser, keeps its tokens in the
OS keyring, and lists, inspects and drives calls, campaigns, contacts, AI
call flows, messaging, analytics and webhook campaigns, or reaches any API
endpoint directly. Output is aligned tables for people or JSON for scripts.")

set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME quon-sandbox)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_SANDBOX_DESCRIPTION
  "local stand-in for the quon call-center backend
quon-sandbox serves seeded demo data on 127.0.0.1 with the backend's API,
OAuth sign-in and fault injection, for trying quon and for end-to-end tests.")

include(CPack)
