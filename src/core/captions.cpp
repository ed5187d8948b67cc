/*
 * Returns, for each build, the button captions that the handlers compare whole.
 */
#include "core/captions.h"

Captions captions_for(Build build)
{
    if (build == Build::Windows)
        return {"收看(&S)", "接收中...", "教师演示(&D)", "演示中(&Q)...", "演示录屏", "录音", "录音中...", "(&X)"};
    return {"收看", "收看中..", "教师演示", "演示中..", "演示录屏", "录音", "录音中...", ""};
}
