# kemsa's icon: the hand-drawn SVG, and PNGs rendered from it at build time
# for the icon theme and for the window (a Qt resource, so the window shows
# its icon without an SVG plugin and without an installed theme).
set(KEMSA_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/kemsa.svg)
set(KEMSA_ICON_SIZES 16 24 32 48 64 128 256)

find_program(KEMSA_RSVG_CONVERT rsvg-convert REQUIRED)

# Defines the render commands in the calling folder (custom command outputs
# belong to the folder that defines them) and returns in `out` the source
# file rcc makes of the icon resource, to add to the windows' sources.
function(kemsa_icon_resources out)
  set(dir ${CMAKE_BINARY_DIR}/icons)
  set(pngs)
  set(entries "    <file alias=\"kemsa.svg\">${KEMSA_ICON_SVG}</file>\n")
  foreach(size ${KEMSA_ICON_SIZES})
    set(png ${dir}/kemsa-${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${KEMSA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KEMSA_ICON_SVG}
      DEPENDS ${KEMSA_ICON_SVG}
      COMMENT "Rendering the ${size} px icon")
    list(APPEND pngs ${png})
    string(APPEND entries "    <file alias=\"kemsa-${size}.png\">${png}</file>\n")
  endforeach()
  add_custom_target(kemsa_icons ALL DEPENDS ${pngs})
  set(qrc ${CMAKE_BINARY_DIR}/generated/kemsa_icon.qrc)
  file(CONFIGURE OUTPUT ${qrc}
       CONTENT "<RCC>\n  <qresource prefix=\"/icon\">\n${entries}  </qresource>\n</RCC>\n")
  set(cpp ${CMAKE_BINARY_DIR}/generated/qrc_kemsa_icon.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND Qt6::rcc --name kemsa_icon --output ${cpp} ${qrc}
    DEPENDS ${qrc} ${pngs} ${KEMSA_ICON_SVG}
    COMMENT "Taking the icon into the windows")
  set(${out} ${cpp} PARENT_SCOPE)
endfunction()
