# Windows build: what belongs beside the program, and compiler quirks.
if(NOT WIN32)
  return()
endif()

# ffmpeg.exe and ffplay.exe are started by name through the shell, which
# looks in the working folder first: they belong in the program's own folder.
# Point ORVANTA_FFMPEG_DIR at a folder holding both and the build copies them
# there.
set(ORVANTA_FFMPEG_DIR "" CACHE PATH "Folder with ffmpeg.exe and ffplay.exe to copy beside the program")
if(ORVANTA_FFMPEG_DIR AND NOT ORVANTA_CORE_ONLY)
  foreach(exe ffmpeg.exe ffplay.exe)
    if(EXISTS "${ORVANTA_FFMPEG_DIR}/${exe}")
      configure_file("${ORVANTA_FFMPEG_DIR}/${exe}" "${CMAKE_BINARY_DIR}/bin/${exe}" COPYONLY)
    else()
      message(WARNING "${exe} not found in ${ORVANTA_FFMPEG_DIR}")
    endif()
  endforeach()
endif()

# mingw-w64's GCC 12 warns about std::string assignments that cannot overlap
# (GCC bug 105329); the warning says nothing about our code.
if(MINGW AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(orvanta_core PRIVATE -Wno-restrict)
endif()
