/*
 * Defines the engine's shared state; vectors start zeroed, so releasing an unread one does
 * nothing.
 */
#include "engine/Records.h"

s_wSamples WAV_wSamples;
s_wVector MFCC_wVector1;
s_wVector MFCC_wVector2;
float DTW_value;
float DTW_tmp;
const char tmp_file[] = "tmp.mfc";
