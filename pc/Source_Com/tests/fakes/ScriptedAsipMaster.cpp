/*
 * Plays one exchange at a time: scripted steps go first, and only once none is left do the echo
 * mode, then the handler, then a time-out decide. The request is recorded before that, whatever
 * the outcome, and a failing step leaves response as it was.
 */
#include "fakes/ScriptedAsipMaster.h"

E_ComErrorCode ScriptedAsipMaster::transceive(const QByteArray& request, QByteArray& response)
{
    requests.append(request);
    if (m_script.isEmpty() && m_echoReads && request.size() >= 3 && request.at(2) == 1) {
        // status 0, service 1, then per item: index, sub, 00, sint32 index.
        QByteArray answer("\x00\x01", 2);
        // The request keeps its length byte, so the 4-byte items start at 3; a cut-off last item
        // gets no answer.
        for (int pos = 3; pos + 4 <= request.size(); pos += 4) {
            answer.append(request.mid(pos, 3));
            answer.append('\x00');
            answer.append('\x04');
            answer.append(request.mid(pos, 2));
            answer.append(2, '\x00');
        }
        response = answer;
        return TOOL_ERROR_COM_NONE;
    }
    if (m_script.isEmpty() && m_handler) {
        const Step step = m_handler(request);
        if (comIsSuccess(step.result))
            response = step.answer;
        return step.result;
    }
    if (m_script.isEmpty())
        return TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    const Step step = m_script.takeFirst();
    if (comIsSuccess(step.result))
        response = step.answer;
    return step.result;
}
