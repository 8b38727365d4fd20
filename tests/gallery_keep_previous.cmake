# Before the galleries run: the pictures the last run left in <tests folder>/screenshots become
# <tests folder>/screenshots_previous (the earlier copy goes), so that gallery_compare_test compares
# this run's pictures with them and a picture no longer taken shows as gone.
#   cmake -DFOLDER=<tests folder> -P gallery_keep_previous.cmake
if(NOT FOLDER)
  message(FATAL_ERROR "gallery_keep_previous: no FOLDER")
endif()
if(IS_DIRECTORY "${FOLDER}/screenshots")
  file(REMOVE_RECURSE "${FOLDER}/screenshots_previous")
  file(RENAME "${FOLDER}/screenshots" "${FOLDER}/screenshots_previous")
endif()
