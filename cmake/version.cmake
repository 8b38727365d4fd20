# The program's version, kept here alone: the Linux tree, its Debian package and the Windows host
# project (its version block) all read it. The build number counts builds of one version.
set(KELBROOK_VERSION 1.0.0)
set(KELBROOK_BUILD_NUMBER 1)
# As the package and the version block's texts show it: 1.0.0+1.
set(KELBROOK_VERSION_TEXT "${KELBROOK_VERSION}+${KELBROOK_BUILD_NUMBER}")
# As the Windows version block's numbers show it: 1,0,0,1.
string(REPLACE "." "," KELBROOK_VERSION_COMMAS "${KELBROOK_VERSION},${KELBROOK_BUILD_NUMBER}")
# The day this version was released (the package's changelog and its AppStream release).
set(KELBROOK_RELEASE_DATE 2026-12-15)
