# Each recipe's installed binary package: its source package, at the installed version, is what the
# recipe builds. The same for every flavour; a flavour file may name another.
SOURCE_OF_zlib=zlib1g-dev
SOURCE_OF_nlohmann_json=nlohmann-json3-dev
SOURCE_OF_sdl2=libsdl2-dev
SOURCE_OF_libjpeg_turbo=libjpeg62-turbo-dev
SOURCE_OF_libspng=libspng-dev
SOURCE_OF_giflib=libgif-dev
SOURCE_OF_libwebp=libwebp-dev
SOURCE_OF_tiff=libtiff-dev
SOURCE_OF_expat=libexpat1-dev
SOURCE_OF_exiv2=libexiv2-dev
SOURCE_OF_freetype=libfreetype-dev
SOURCE_OF_imgui=libimgui-dev
SOURCE_OF_stb=libstb-dev
SOURCE_OF_googletest=libgtest-dev
SOURCE_OF_libde265=libde265-dev
SOURCE_OF_dav1d=libdav1d-dev
SOURCE_OF_libheif=libheif-dev
