# JUCE's modules, compiled once per build into one static library that every target links
# privately. The measurement library hides its copy (--exclude-libs), so both sides keep
# their own JUCE statics.
add_library(vorn_juce STATIC)
target_link_libraries(vorn_juce
  PRIVATE
    juce::juce_gui_extra
    juce::juce_audio_formats
    juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::FLAC
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(vorn_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
  INTERFACE
    $<TARGET_PROPERTY:vorn_juce,COMPILE_DEFINITIONS>)
# SYSTEM: JUCE's headers are not ours to keep warning-free.
target_include_directories(vorn_juce SYSTEM INTERFACE $<TARGET_PROPERTY:vorn_juce,INCLUDE_DIRECTORIES>)
set_target_properties(vorn_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE's FLAC reader left-justifies negative samples with a shift that C++17 calls undefined
# (every compiler does the arithmetic shift meant): keep the sanitizer for our code only.
if(AMPLISCAN_SANITIZE)
  target_compile_options(vorn_juce PRIVATE -fno-sanitize=shift-base)
endif()
