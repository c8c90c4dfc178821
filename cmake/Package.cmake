# `make deb` (cpack -G DEB in build/release): a Debian package of the installed
# layout under /usr. Its dependencies on the shared libraries come from
# dpkg-shlibdeps, so they follow whatever the binary was linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VENDOR "Kestrix")
set(CPACK_PACKAGE_CONTACT "Kestrix developers <kestrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export your activities from Garmin Connect into a folder")
set(CPACK_PACKAGE_DESCRIPTION "One data file per activity (GPX, TCX, the original, JSON) and a CSV row per
activity; a run over the same folder fetches only what is new.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service is reached over HTTPS, checked against the system's authorities.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
# The bash completion is read only by bash-completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
