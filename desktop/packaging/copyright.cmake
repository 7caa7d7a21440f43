# cmake -DHEADER=FILE -DTEXT=FILE -DOUT=FILE -P copyright.cmake: OUT is HEADER, a rule, then TEXT.
file(READ ${HEADER} header)
file(READ ${TEXT} text)
file(WRITE ${OUT}.part "${header}\n--------------------------------------------------------------------------\n\n${text}")
file(RENAME ${OUT}.part ${OUT})
