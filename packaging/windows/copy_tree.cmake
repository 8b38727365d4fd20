# cmake -DTREE=<folder> -DDEST=<folder> -DFILES=<a|b/c|...> -P copy_tree.cmake
# Copies the listed files of TREE into DEST, keeping their places.
string(REPLACE "|" ";" FILES "${FILES}")
foreach(place IN LISTS FILES)
  get_filename_component(folder "${DEST}/${place}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${TREE}/${place}" "${DEST}/${place}" ONLY_IF_DIFFERENT)
endforeach()
