# The user manual: a Markdown source in docs/manual/, rendered at build time
# into the PDF that the help button opens from the executable's folder.
if(ORVANTA_CORE_ONLY OR CMAKE_CROSSCOMPILING)
  return()
endif()

add_executable(orvanta_manual tools/manual/manual_pdf.cpp)
target_link_libraries(orvanta_manual PRIVATE Qt6::Gui)

set(ORVANTA_MANUAL_SOURCE "${CMAKE_SOURCE_DIR}/docs/manual/manual.md")
set(ORVANTA_MANUAL_PDF "${CMAKE_BINARY_DIR}/bin/KP51734_ArdenvaTamselQorin版安装使用手册.pdf")
add_custom_command(
  OUTPUT "${ORVANTA_MANUAL_PDF}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin"
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:orvanta_manual> "${ORVANTA_MANUAL_SOURCE}" "${ORVANTA_MANUAL_PDF}"
  DEPENDS orvanta_manual "${ORVANTA_MANUAL_SOURCE}"
  COMMENT "Rendering the user manual"
  VERBATIM)
add_custom_target(orvanta_manual_pdf ALL DEPENDS "${ORVANTA_MANUAL_PDF}")
