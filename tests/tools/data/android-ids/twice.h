/* Defines AID_ROOT twice with different values, 0 and then 1. */
#define AID_ROOT 0
#define AID_ROOT 1
