/* Resource ids of the two engine builds inside the receiver (RCDATA). Plain defines: the
   resource compiler reads this file too. */
#pragma once
#define ENGINE_AVX2_RESOURCE 201
#define ENGINE_SSE2_RESOURCE 202
