# Checks the built Windows module's image with objdump: it exports exactly the three VST 3 entry
# points and imports only DLLs that every Windows installation has, so a host on a clean machine
# can load it (a leaked libstdc++/libgcc/libwinpthread DLL import would fail there, not here).
#   cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -P CheckModuleImage.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT OBJDUMP OR NOT MODULE)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DMODULE=<dll> -P CheckModuleImage.cmake")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${MODULE}")
endif()

# The editor, update check and report dialog will add their system libraries here.
set(system_dlls
  kernel32.dll msvcrt.dll ntdll.dll user32.dll gdi32.dll gdiplus.dll ole32.dll oleaut32.dll oleacc.dll
  shell32.dll winhttp.dll api-ms-win-core-synch-l1-2-0.dll)

string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
set(imported)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND imported "${name}")
  if(NOT lower IN_LIST system_dlls)
    message(SEND_ERROR "the module imports ${name}, which is not a system DLL")
  endif()
endforeach()
if(NOT imported)
  message(SEND_ERROR "no import table found in ${MODULE}")
endif()

# The name table of the export directory: lines "[   n] Name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "the module has no named exports")
endif()
string(SUBSTRING "${dump}" ${start} -1 exportPart)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\r\n]+" exportLines "${exportPart}")
set(exported)
foreach(line IN LISTS exportLines)
  string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${line}")
  string(STRIP "${name}" name)
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "ExitDll;GetPluginFactory;InitDll")
  message(SEND_ERROR "the module exports [${exported}], expected exactly ExitDll, GetPluginFactory, InitDll")
endif()

list(JOIN imported ", " importList)
message(STATUS "imports: ${importList}")
message(STATUS "exports: ${exported}")
