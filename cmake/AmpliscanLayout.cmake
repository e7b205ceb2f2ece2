# The installed tree, staged under the build folder so that the program runs from the build
# exactly as it does installed. Every path is relative to the prefix: the program finds the
# prefix from its own location.
set(AMPLISCAN_PRODUCT_NAME "Ampliscan ZuDE")
set(AMPLISCAN_BIN_DIR "bin")
set(AMPLISCAN_LIB_DIR "lib/Vorn/${AMPLISCAN_PRODUCT_NAME}")
set(AMPLISCAN_SHARE_DIR "share/Vorn/${AMPLISCAN_PRODUCT_NAME}")
set(AMPLISCAN_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")

# Copies source into the staged tree's folder at build time and installs it into the same
# folder; appends the staged path to the list named by stagedList (for a target to depend on).
function(ampliscan_stage_and_install source folder stagedList)
  get_filename_component(name "${source}" NAME)
  set(staged "${AMPLISCAN_STAGE_DIR}/${folder}/${name}")
  add_custom_command(OUTPUT "${staged}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${AMPLISCAN_STAGE_DIR}/${folder}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${staged}"
    DEPENDS "${source}"
    VERBATIM)
  install(FILES "${source}" DESTINATION "${folder}")
  set(${stagedList} ${${stagedList}} "${staged}" PARENT_SCOPE)
endfunction()
