/* The above holds true with the exception of:
 *   mediadrm
 * Whose friendly names do not match the #define statements.
 */
#define AID_ROOT 0
