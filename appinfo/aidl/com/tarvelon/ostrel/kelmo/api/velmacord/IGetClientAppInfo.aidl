// The interface that IGetClientAppInfo.h carries by hand. The AIDL compiler allows no out
// boolean, so `ok` is the return value: it travels in the same place (after the status, before
// the out arrays) and becomes the last argument of the C++ method, bool* ok.
package com.tarvelon.ostrel.kelmo.api.velmacord;

interface IGetClientAppInfo {
    boolean request(int uid, out String[] packageNames, out byte[] certificate);
}
