# The manual pages and the shell completion scripts are written by the built
# program (cmake/GenerateDocs.cmake) and installed where man and the shells
# look for them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(QUON_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)

add_custom_command(OUTPUT ${QUON_DOCS_DIR}/stamp
  COMMAND ${CMAKE_COMMAND} -DQUON=$<TARGET_FILE:quon> -DGZIP=${GZIP_PROGRAM}
    -DOUT=${QUON_DOCS_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/GenerateDocs.cmake
  DEPENDS quon ${PROJECT_SOURCE_DIR}/cmake/GenerateDocs.cmake
  COMMENT "Writing the manual pages and completion scripts"
  VERBATIM)
add_custom_target(quon_docs ALL DEPENDS ${QUON_DOCS_DIR}/stamp)

install(DIRECTORY ${QUON_DOCS_DIR}/man1 DESTINATION ${CMAKE_INSTALL_MANDIR} COMPONENT quon)
install(FILES ${QUON_DOCS_DIR}/completions/quon
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT quon)
install(FILES ${QUON_DOCS_DIR}/completions/_quon
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT quon)
install(FILES ${QUON_DOCS_DIR}/completions/quon.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT quon)
