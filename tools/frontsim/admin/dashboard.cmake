# The dashboard's part of the simulator's library: its sources, and the files
# of page/ compiled in as byte arrays. Included by the simulator's
# CMakeLists.txt, so that the generated file belongs to the library's folder.
set(OVIX_DASHBOARD_PAGE ${CMAKE_CURRENT_LIST_DIR}/page/index.html)
set(OVIX_DASHBOARD_FILES
    "/dashboard/app.js|text/javascript|${CMAKE_CURRENT_LIST_DIR}/page/app.js"
    "/dashboard/style.css|text/css|${CMAKE_CURRENT_LIST_DIR}/page/style.css"
    "/favicon.ico|image/svg+xml|${CMAKE_CURRENT_LIST_DIR}/page/icon.svg")
set(OVIX_DASHBOARD_DEPENDS ${OVIX_DASHBOARD_PAGE})
foreach(asset ${OVIX_DASHBOARD_FILES})
    string(REPLACE "|" ";" parts "${asset}")
    list(GET parts 2 file)
    list(APPEND OVIX_DASHBOARD_DEPENDS ${file})
endforeach()
string(REPLACE ";" "," OVIX_DASHBOARD_ASSETS_ARG "${OVIX_DASHBOARD_FILES}")
set(OVIX_DASHBOARD_ASSETS_CPP ${CMAKE_CURRENT_BINARY_DIR}/admin/dashboardassets.cpp)
add_custom_command(
    OUTPUT ${OVIX_DASHBOARD_ASSETS_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${OVIX_DASHBOARD_ASSETS_CPP} -DPAGE=${OVIX_DASHBOARD_PAGE}
            "-DASSETS=${OVIX_DASHBOARD_ASSETS_ARG}" -P ${CMAKE_CURRENT_LIST_DIR}/embedassets.cmake
    DEPENDS ${OVIX_DASHBOARD_DEPENDS} ${CMAKE_CURRENT_LIST_DIR}/embedassets.cmake
    COMMENT "Embedding the dashboard's page"
    VERBATIM)
target_sources(ovixsim PRIVATE admin/dashboard.cpp admin/dashboardsnapshot.cpp admin/dashboardstream.cpp
               admin/dashboardviews.cpp admin/latencywindow.cpp admin/sitecheck.cpp ${OVIX_DASHBOARD_ASSETS_CPP})
target_include_directories(ovixsim PRIVATE ${CMAKE_CURRENT_LIST_DIR})
