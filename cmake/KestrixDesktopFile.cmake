# Run at install time (the prefix is only known then): writes the launcher from its template
# with an Exec line naming the installed program by its full path, quoted and escaped as desktop
# files require, so a prefix with blanks or quotes still starts it.
# In: KX_TEMPLATE, KX_PROGRAM (the program's full path), KX_OUTPUT.
set(exec "${KX_PROGRAM}")
foreach(c "\\" "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" exec "${exec}")
endforeach()
# A desktop file's values escape their backslashes once more.
string(REPLACE "\\" "\\\\" exec "${exec}")
set(KX_DESKTOP_EXEC "\"${exec}\"")
configure_file("${KX_TEMPLATE}" "${KX_OUTPUT}" @ONLY)
message(STATUS "Installing: ${KX_OUTPUT}")
