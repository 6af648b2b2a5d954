# SPDX-License-Identifier: GPL-2.0-or-later
# shipped_program(<target> [INSTALL_NAME <name>])
# A program the package installs in bin (as <name> when given: the build folder keeps the
# target's own name, which the scripts and tests use). With SPLIT_DEBUG_INFO (the default outside sanitizer and
# fuzz builds) its debug information moves, right after linking, into <file>.debug beside it: the
# executable left in the build folder is the one that ships (Quarlen carries Ferrovane's as it
# is), and gdb still finds the rest through the .gnu_debuglink section. No second build needed.
include_guard(GLOBAL)

if(SANITIZE OR FUZZ)
  set(split_default OFF)
else()
  set(split_default ON)
endif()
option(SPLIT_DEBUG_INFO "Move shipped programs' debug information into <program>.debug files" ${split_default})

function(shipped_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INSTALL_NAME" "")
  if(SPLIT_DEBUG_INFO)
    if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
      message(FATAL_ERROR "SPLIT_DEBUG_INFO needs objcopy and strip (binutils)")
    endif()
    set(file $<TARGET_FILE:${target}>)
    # As Debian's packaging strips: no symbol table, no .comment; the build id stays.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note ${file}
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
      COMMENT "Moving the debug information of ${target} into ${target}.debug"
      VERBATIM)
  endif()
  if(arg_INSTALL_NAME)
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${arg_INSTALL_NAME})
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
