# Writes OUTPUT, a copy of the public header INPUT with one member planted at the start of
# UIDLookupListener::Impl, which moves every member and grows the class.
file(READ "${INPUT}" header)
set(anchor "class UIDLookupListener::Impl {\npublic:\n")
string(FIND "${header}" "${anchor}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${INPUT} has no line 'class UIDLookupListener::Impl {' followed by "
        "'public:' to plant a member after")
endif()
string(REPLACE "${anchor}" "${anchor}    long mPlanted;\n" header "${header}")
file(WRITE "${OUTPUT}" "${header}")
