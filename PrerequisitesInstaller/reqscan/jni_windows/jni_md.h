/* The machine-dependent part of the JNI declarations for Windows targets: native
   methods in the standard-call convention (which only 32-bit Windows tells apart) and
   the integer sizes of the Windows data model. JNIEXPORT marks nothing: the module
   definition file of Reqscan.dll names every export, in each form it needs. */
#ifndef REQSCAN_JNI_MD_H
#define REQSCAN_JNI_MD_H

#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
