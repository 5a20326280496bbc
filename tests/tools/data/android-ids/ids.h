/*
 * A header in the form of the platform's android_filesystem_config.h, written for the test of
 * cmake/AndroidIds.cmake: the comment that lists the names made differently, fixed ids, ranges,
 * a value that is no system uid and an id whose name is a word of CMake's.
 *
 * The above holds true with the exception of:
 *   mediacodec
 *   mediaex
 * Whose friendly names do not match the #define statements.
 */
#define AID_ROOT 0 /* the first */
#define AID_CACHE 2001
#define AID_MEDIA_CODEC 1046
#define AID_MEDIA_EX 1040 /* made without its underscore */
#define AID_NET_BT_ADMIN 3001
#define AID_OEM_RESERVED_START 2900
#define AID_OEM_RESERVED_END 2999
#define AID_APP 10000
