# Run at build time (cmake -P) with QUON (the built program), GZIP and OUT:
# writes what is installed beside the program, by asking the program itself,
# so that it always matches its help:
#   OUT/man1/*.1.gz          the manual pages, compressed as Debian wants them
#   OUT/completions/quon     bash
#   OUT/completions/_quon    zsh
#   OUT/completions/quon.fish
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${QUON} __man ${OUT}/pages COMMAND_ERROR_IS_FATAL ANY)
file(GLOB pages ${OUT}/pages/*.1)
file(MAKE_DIRECTORY ${OUT}/man1)
foreach(page IN LISTS pages)
  get_filename_component(name ${page} NAME)
  # -n: no name or time stamp in the header, so equal pages give equal files.
  execute_process(COMMAND ${GZIP} -9nc ${page} OUTPUT_FILE ${OUT}/man1/${name}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE ${OUT}/pages)

file(MAKE_DIRECTORY ${OUT}/completions)
foreach(shell_file IN ITEMS "bash;quon" "zsh;_quon" "fish;quon.fish")
  list(GET shell_file 0 shell)
  list(GET shell_file 1 file)
  execute_process(COMMAND ${QUON} completion ${shell} OUTPUT_FILE ${OUT}/completions/${file}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(TOUCH ${OUT}/stamp)
