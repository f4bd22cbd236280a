# Runs the font generator with a malformed half-width source (BAD) and
# expects it to stop with a non-zero status and a message naming EXPECT.
execute_process(
  COMMAND "${FONTGEN}" --misaki "${MISAKI}" --fixed "${FIXED}" --half-drawn "${BAD}"
          --full-drawn "${SOURCES}/full_width_drawn.txt" --out "${OUT}"
  RESULT_VARIABLE status ERROR_VARIABLE message)
if(status EQUAL 0)
  message(FATAL_ERROR "fontgen accepted ${BAD}")
endif()
if(NOT message MATCHES "${EXPECT}")
  message(FATAL_ERROR "fontgen said \"${message}\", expected \"${EXPECT}\"")
endif()
