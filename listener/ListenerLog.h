// The listener's log lines go to the platform log under one tag.
#pragma once

#include <android/log.h>

#define UIDL_LOG_TAG "UIDLookupListener"
#define UIDL_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, UIDL_LOG_TAG, __VA_ARGS__)
#define UIDL_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, UIDL_LOG_TAG, __VA_ARGS__)
