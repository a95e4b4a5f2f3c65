# Hardened binaries for what ships: the module and the executables. On Linux the C library checks
# the sizes of the buffers it writes where the compiler knows them (optimised builds only: the checks
# come from inlining), functions with arrays on the stack get a canary, and the dynamic linker binds
# every symbol at load and then makes the relocation tables read-only. Windows images take the
# loader's address randomisation (high-entropy, 64-bit) and a non-executable stack and heap.
# The sanitizer and fuzzing builds check more than this at run time and stay as they are.
include(CheckLinkerFlag)

if(TOVIN_SANITIZE_ADDRESS OR TOVIN_SANITIZE_THREAD OR TOVIN_FUZZ)
  return()
endif()

if(WIN32)
  foreach(flag --dynamicbase --nxcompat --high-entropy-va)
    string(MAKE_C_IDENTIFIER "TOVIN_LINKER_HAS${flag}" has_flag)
    check_linker_flag(CXX "LINKER:${flag}" ${has_flag})
    if(${has_flag})
      add_link_options("LINKER:${flag}")
    endif()
  endforeach()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A compiler that already defines the level would warn of the redefinition, so it is set afresh.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_compile_options(-fstack-protector-strong)
  add_link_options("LINKER:-z,relro" "LINKER:-z,now")
endif()
