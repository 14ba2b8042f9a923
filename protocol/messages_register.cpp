/*
 * Serializes the captcha and registration messages. CRespGVC carries a picture as a 16-bit counted
 * byte run. CReqRegister is a long run of bounded texts, with a few fixed fields between them, and
 * its field order must match on both sides.
 */
#include "qnp/messages_register.h"

#include "qnp/wire_fields.h"

namespace qnp {

void CReqGVC::read(bistream& in)
{
    in >> kind;
}

void CReqGVC::write(bostream& out) const
{
    out << kind;
}

void CRespGVC::read(bistream& in)
{
    in >> captchaId;
    // The picture length is limited by MAX_PICTURE before the bytes are taken, and write checks it
    // before emitting anything.
    length = ReadCount<uint16_t>(in, MAX_PICTURE);
    ReadCounted(in, picture, length);
}

void CRespGVC::write(bostream& out) const
{
    RequireWithin(length, MAX_PICTURE);
    out << captchaId << length;
    WriteCounted(out, picture, length);
}

// The order is significant: sex sits between email and question, and captchaId between extra and
// captchaText. Moving a field shifts every field after it.
void CReqRegister::read(bistream& in)
{
    in >> reserved;
    ReadText(in, userName, MAX_USER_NAME);
    ReadText(in, password, MAX_PASSWORD);
    ReadText(in, email, MAX_EMAIL);
    in >> sex;
    ReadText(in, question, MAX_QUESTION);
    ReadText(in, answer, MAX_ANSWER);
    ReadText(in, realName, MAX_REAL_NAME);
    ReadText(in, idCard, MAX_ID_CARD);
    ReadText(in, phone, MAX_PHONE);
    ReadText(in, referrer, MAX_REFERRER);
    ReadText(in, machineId, MAX_MACHINE_ID);
    ReadText(in, extra, MAX_EXTRA);
    in >> captchaId;
    ReadText(in, captchaText, MAX_CAPTCHA_TEXT);
}

void CReqRegister::write(bostream& out) const
{
    out << reserved;
    WriteText(out, userName, MAX_USER_NAME);
    WriteText(out, password, MAX_PASSWORD);
    WriteText(out, email, MAX_EMAIL);
    out << sex;
    WriteText(out, question, MAX_QUESTION);
    WriteText(out, answer, MAX_ANSWER);
    WriteText(out, realName, MAX_REAL_NAME);
    WriteText(out, idCard, MAX_ID_CARD);
    WriteText(out, phone, MAX_PHONE);
    WriteText(out, referrer, MAX_REFERRER);
    WriteText(out, machineId, MAX_MACHINE_ID);
    WriteText(out, extra, MAX_EXTRA);
    out << captchaId;
    WriteText(out, captchaText, MAX_CAPTCHA_TEXT);
}

void CRespRegister::read(bistream& in)
{
    in >> reserved >> result >> reserved2;
    ReadText(in, text, MAX_TEXT);
}

void CRespRegister::write(bostream& out) const
{
    out << reserved << result << reserved2;
    WriteText(out, text, MAX_TEXT);
}

}  // namespace qnp
