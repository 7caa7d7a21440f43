# cmake -DHEADER=FILE [-DTEXT=FILE] -DOUT=FILE -P copyright.cmake: OUT is HEADER, then TEXT after a rule.
file(READ ${HEADER} content)
if(TEXT)
  file(READ ${TEXT} text)
  string(APPEND content "\n--------------------------------------------------------------------------\n\n" "${text}")
endif()
file(WRITE ${OUT}.part "${content}")
file(RENAME ${OUT}.part ${OUT})
