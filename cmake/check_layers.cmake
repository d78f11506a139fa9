# Fails when a file in an area of src/ includes a header of an area above its own, so that no two
# folders come to include each other again. Run at build time by src/CMakeLists.txt, which passes
#   SOURCE_DIR  the src/ folder
#   CORE_AREAS  the core areas from the bottom up, separated by commas
#   UI_AREAS    the widget areas from the bottom up, above every core area
#   STAMP       the file touched when every include keeps to the order
string(REPLACE "," ";" core_areas "${CORE_AREAS}")
string(REPLACE "," ";" ui_areas "${UI_AREAS}")
set(areas ${core_areas} ${ui_areas})
list(LENGTH core_areas core_count)
string(REPLACE ";" " < " order "${areas}")

set(violations)
foreach(area IN LISTS areas)
    list(FIND areas ${area} level)
    file(GLOB_RECURSE files ${SOURCE_DIR}/${area}/*.h ${SOURCE_DIR}/${area}/*.cpp)
    foreach(file IN LISTS files)
        # Only includes named by an area's folder can go up; Qt's and the system's are let through
        # below, as they name no area.
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">/]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
            string(REGEX REPLACE "/.*$" "" target "${header}")
            list(FIND areas ${target} target_level)
            if(target_level LESS_EQUAL level)
                continue()
            endif()
            # The line number, for an editor to jump to; read only for an include that is wrong.
            file(READ ${file} text)
            string(FIND "${text}" "${line}" at)
            string(SUBSTRING "${text}" 0 ${at} before)
            string(REGEX MATCHALL "\n" breaks "${before}")
            list(LENGTH breaks line_number)
            math(EXPR line_number "${line_number} + 1")
            file(RELATIVE_PATH shown ${SOURCE_DIR}/.. ${file})
            if(level LESS core_count AND target_level GREATER_EQUAL core_count)
                set(rule "${target}/ holds widgets and ${area}/ is core: varno_core links no Qt Widgets")
            else()
                set(rule "${target}/ stands above ${area}/")
            endif()
            list(APPEND violations "${shown}:${line_number}: includes \"${header}\", but ${rule}")
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "An include goes up the layers of src/:\n  ${listed}\n"
        "A file includes only from its own area and the areas below it; from the bottom up "
        "(CORE_AREAS, then UI_AREAS, in src/CMakeLists.txt):\n  ${order}\n"
        "Move what both need down to an area below both, or the including file up.")
endif()
file(TOUCH ${STAMP})
