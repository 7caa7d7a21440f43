# HEIC with libde265 built in, as Debian builds it, and AVIF with dav1d where the flavour builds it;
# no encoders, no plugins, no examples.
build_libheif() {
  local dav1d=OFF
  [[ " ${LIBRARIES[*]} " == *" dav1d "* ]] && dav1d=ON
  cmake_build "$1" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D="$dav1d" \
    -DWITH_DAV1D_PLUGIN=OFF -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF \
    -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF -DWITH_FUZZERS=OFF \
    -DCMAKE_C_FLAGS="${CFLAGS:-} -DLIBDE265_STATIC_BUILD" -DCMAKE_CXX_FLAGS="${CXXFLAGS:-} -DLIBDE265_STATIC_BUILD"
}
