// The daemon's log lines go to the platform log under one tag.
#pragma once

#include <android/log.h>

#define DAEMON_LOG_TAG "morrowgate_listenerd"
#define DAEMON_LOGI(...) __android_log_print(ANDROID_LOG_INFO, DAEMON_LOG_TAG, __VA_ARGS__)
#define DAEMON_LOGW(...) __android_log_print(ANDROID_LOG_WARN, DAEMON_LOG_TAG, __VA_ARGS__)
#define DAEMON_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, DAEMON_LOG_TAG, __VA_ARGS__)
