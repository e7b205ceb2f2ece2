# The installed tree, staged under the build folder so that the program runs from the build
# exactly as it does installed. Every path is relative to the prefix: the program finds the
# prefix from its own location.
set(AMPLISCAN_PRODUCT_NAME "Ampliscan ZuDE")
set(AMPLISCAN_BIN_DIR "bin")
set(AMPLISCAN_LIB_DIR "lib/Vorn/${AMPLISCAN_PRODUCT_NAME}")
set(AMPLISCAN_SHARE_DIR "share/Vorn/${AMPLISCAN_PRODUCT_NAME}")
set(AMPLISCAN_STAGE_DIR "${CMAKE_BINARY_DIR}/stage")
