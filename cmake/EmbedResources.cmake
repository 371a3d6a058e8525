# Writes OUTPUT: a C++ source holding the text of every Resources/<language>/Localizable.json, so the
# installed program needs no data files. Run as `cmake -DRESOURCES=... -DOUTPUT=... -P EmbedResources.cmake`.
file(GLOB languages RELATIVE ${RESOURCES} ${RESOURCES}/*)
list(SORT languages)
set(body "")
foreach(language ${languages})
  set(file ${RESOURCES}/${language}/Localizable.json)
  if(EXISTS ${file})
    file(READ ${file} text)
    string(APPEND body "        {\"${language}\", R\"lumenvale_json(${text})lumenvale_json\"},\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from src/Resources by cmake/EmbedResources.cmake. Do not edit.
#include \"Services/EmbeddedResources.h\"

#include <map>
#include <string>

namespace lumenvale {

std::string_view embeddedLanguageFile(std::string_view language) {
    static const std::map<std::string, std::string_view, std::less<>> files{
${body}    };
    auto found = files.find(language);
    return found == files.end() ? std::string_view() : found->second;
}

}  // namespace lumenvale
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
