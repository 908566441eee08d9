# JUCE 7 from Debian, compiled once into two static libraries:
#   juce_base: core, events, data structures, cryptography (no display needed)
#   juce_gui:  graphics, GUI basics and extras, audio basics (links juce_base)
#   juce_audio: audio formats and DSP (links juce_gui, for audio basics)
# Each module is one unity translation unit; compiling it once saves minutes on a 2-core machine.
find_path(JUCE_MODULES_DIR juce_core/juce_core.h PATHS /usr/share/juce/modules REQUIRED NO_DEFAULT_PATH)

set(KW_JUCE_MODULES juce_core juce_events juce_data_structures juce_cryptography
                    juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics
                    juce_audio_formats juce_dsp)

add_library(juce_settings INTERFACE)
target_include_directories(juce_settings SYSTEM INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(juce_settings INTERFACE
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  # Debian's module sources leave out the bundled codecs; nothing here reads compressed audio.
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  # juce::dsp::FFT stays JUCE's own transform, so it can check the FFTW-based engine.
  JUCE_DSP_USE_INTEL_MKL=0
  JUCE_DSP_USE_SHARED_FFTW=0
  JUCE_DSP_USE_STATIC_FFTW=0
  # Tests pump timers and asynchronous calls with MessageManager::runDispatchLoopUntil, which JUCE 7 only
  # compiles with modal loops. Defined here, where the modules are compiled, so that every target agrees on
  # the classes' layout. The application's own code never runs a modal loop.
  JUCE_MODAL_LOOPS_PERMITTED=1
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(m IN LISTS KW_JUCE_MODULES)
  target_compile_definitions(juce_settings INTERFACE JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

function(kw_juce_library name)
  add_library(${name} STATIC)
  foreach(m IN LISTS ARGN)
    target_sources(${name} PRIVATE ${JUCE_MODULES_DIR}/${m}/${m}.cpp)
  endforeach()
  target_link_libraries(${name} PUBLIC juce_settings)
  # JUCE's own sources are not ours to warn about.
  target_compile_options(${name} PRIVATE -w)
endfunction()

kw_juce_library(juce_base juce_core juce_events juce_data_structures juce_cryptography)
target_link_libraries(juce_base PUBLIC CURL::libcurl ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)

kw_juce_library(juce_gui juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics)
target_include_directories(juce_gui PRIVATE ${FREETYPE_INCLUDE_DIRS})
target_link_libraries(juce_gui PUBLIC juce_base PkgConfig::FREETYPE PkgConfig::PNG JPEG::JPEG)

kw_juce_library(juce_audio juce_audio_formats juce_dsp)
target_link_libraries(juce_audio PUBLIC juce_gui)
