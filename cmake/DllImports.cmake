# dll_import_libraries(TARGET DEF ...): import libraries made from the given .def files (one per
# DLL, listing only the functions used, by plain name), built before TARGET and linked into it.
function(dll_import_libraries target)
  set(libraries)
  foreach(def ${ARGN})
    get_filename_component(name ${def} NAME_WE)
    set(library ${CMAKE_CURRENT_BINARY_DIR}/${target}-imports/lib${name}.a)
    add_custom_command(OUTPUT ${library}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}-imports
      COMMAND ${CMAKE_DLLTOOL} -m arm64 -d ${CMAKE_CURRENT_SOURCE_DIR}/${def} -l ${library}
      DEPENDS ${def} VERBATIM)
    list(APPEND libraries ${library})
  endforeach()
  add_custom_target(${target}-imports DEPENDS ${libraries})
  add_dependencies(${target} ${target}-imports)
  target_link_libraries(${target} PRIVATE ${libraries})
endfunction()
