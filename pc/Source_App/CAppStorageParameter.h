// The parameter level of a description model: a device parameter as the
// communication layer addresses it (CComParamDef) with what the GUI needs to
// show and edit it, and its parts: slots of a bit field, text slots, bits
// and value entries. Plain data classes.
//
// Sharing: slots and a parameter's single bit are held through shared
// pointers and die with their last holder. Text slots and value entries are
// held by plain pointers that nobody here deletes, and a slot deletes
// neither its text slot nor its bit; copies of a parameter share all these
// parts (releaseDescriptionModel frees them when a description is dropped).
#pragma once

#include "Source_Com/CComParamDef.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class CAppStorageTextSlot
{
public:
    CAppStorageTextSlot() = default;
    virtual ~CAppStorageTextSlot() = default;
    CAppStorageTextSlot(const CAppStorageTextSlot&) = delete;
    CAppStorageTextSlot& operator=(const CAppStorageTextSlot&) = delete;

    void setPosition(int position) { m_position = position; }
    void setTextId(const QString& textId) { m_textId = textId; }
    int getPosition() const { return m_position; }
    QString getTextId() const { return m_textId; }

private:
    int m_position = -1;
    QString m_textId = QStringLiteral("-1");
};

class CAppStorageValue
{
public:
    CAppStorageValue() = default;
    virtual ~CAppStorageValue() = default;
    CAppStorageValue(const CAppStorageValue&) = delete;
    CAppStorageValue& operator=(const CAppStorageValue&) = delete;

    void setPosition(int position) { m_position = position; }
    void setValue(double value) { m_value = value; }
    void setRangeMinValue(double value) { m_rangeMinValue = value; }
    void setRangeMaxValue(double value) { m_rangeMaxValue = value; }
    int getPosition() const { return m_position; }
    double getValue() const { return m_value; }
    double getRangeMinValue() const { return m_rangeMinValue; }
    double getRangeMaxValue() const { return m_rangeMaxValue; }

private:
    int m_position = 0;
    double m_value = 0.0;
    double m_rangeMinValue = 0.0;
    double m_rangeMaxValue = 0.0;
};

// One bit of a bit field, or a parameter's single bit, shown as an LED.
class CAppStorageBit
{
public:
    // LED colours; the names are the description's words for them.
    enum E_Color { e_bc_White = 0, e_bc_Red, e_bc_Green, e_bc_Blue, e_bc_Orange, e_bc_Yellow };

    CAppStorageBit() = default;
    virtual ~CAppStorageBit() = default;
    CAppStorageBit(const CAppStorageBit&) = delete;
    CAppStorageBit& operator=(const CAppStorageBit&) = delete;

    void setPosition(int position) { m_position = position; }
    void setValue(bool value) { m_value = value; }
    void setDescription(const QString& description) { m_description = description; }
    // A colour name ("white", "red", "green", "blue", "orange", "yellow",
    // case-sensitive) sets the colour; any other name leaves it alone.
    void setColor(const QString& name);
    int getPosition() const { return m_position; }
    bool getValue() const { return m_value; }
    int getColor() const { return m_color; }
    QString getDescription() const { return m_description; }
    // Resource path of the LED picture for the colour and the state.
    QString getLedPixmapPath() const;

    static const QMap<int, QString>& colorNames();

private:
    int m_position = -1;
    bool m_value = false;
    QString m_description = QStringLiteral(""); // empty, not null
    int m_color = e_bc_White;
};

// One slot of a bit field: a position with its text and bit (neither owned).
class CAppStorageSlot
{
public:
    CAppStorageSlot() = default;
    virtual ~CAppStorageSlot() = default;
    CAppStorageSlot(const CAppStorageSlot&) = delete;
    CAppStorageSlot& operator=(const CAppStorageSlot&) = delete;

    void setPosition(int position) { m_position = position; }
    void setTextSlot(CAppStorageTextSlot* textSlot) { m_pTextSlot = textSlot; }
    void setBit(CAppStorageBit* bit) { m_pBit = bit; }
    // Sets the state of the slot's bit; nothing without a bit.
    void setBitValue(bool value);
    int getPosition() const { return m_position; }
    CAppStorageTextSlot* getTextSlot() const { return m_pTextSlot; }
    CAppStorageBit* getBit() const { return m_pBit; }

private:
    int m_position = -1;
    CAppStorageTextSlot* m_pTextSlot = nullptr;
    CAppStorageBit* m_pBit = nullptr;
};

using CAppStorageSlotPtr = QSharedPointer<CAppStorageSlot>;
using CAppStorageBitPtr = QSharedPointer<CAppStorageBit>;

class CAppStorageParameter
{
public:
    // Kinds of run-time limit change.
    enum E_DynamicLimitChange {
        e_dlc_Static = 0,
        e_dlc_CyclicUpperLower = 1,
        e_dlc_CyclicLower = 2,
        e_dlc_CyclicUpper = 3,
        e_dlc_UpperLower = 4,
        e_dlc_Lower = 5,
        e_dlc_Upper = 6
    };

    // Id -1, sub-id 1, data type 0, scale 1.0, number base 10, the rest
    // zero, false or empty.
    CAppStorageParameter();
    // Copies every field; the copy shares the slots, the bit, the text slots
    // and the value entries of `other`.
    CAppStorageParameter(const CAppStorageParameter& other) = default;
    CAppStorageParameter& operator=(const CAppStorageParameter& other) = default;
    virtual ~CAppStorageParameter();

    // Display names of the kinds of run-time limit change, shared by all
    // parameters.
    static const QMap<int, QString>& dynamicLimitChangeNames();

    // The device parameter's address, data type and description.
    CComParamDef& definition() { return m_definition; }
    const CComParamDef& definition() const { return m_definition; }
    int getId() const { return m_definition.getId(); }
    void setId(int id) { m_definition.setId(id); }
    int getSubId() const { return m_definition.getSubId(); }
    void setSubId(int subId) { m_definition.setSubId(subId); }
    CComVariant::E_Type getDataType() const { return m_definition.getDataType(); }
    void setDataType(CComVariant::E_Type type) { m_definition.setDataType(type); }
    // The code of a type name (case-insensitive); sint32 for an empty or
    // unknown name.
    void setDataType(const QString& text);
    QString getDescription() const { return m_definition.getDescription(); }
    void setDescription(const QString& description) { m_definition.setDescription(description); }

    void setScale(double scale) { m_scale = scale; }
    void setDecimalPlaces(int places) { m_decimalPlaces = places; }
    void setMinValue(double value) { m_minValue = value; }
    void setMaxValue(double value) { m_maxValue = value; }
    void setStep(float step) { m_step = step; }
    void setNumberSystemBase(quint8 base) { m_numberSystemBase = base; }
    void setSaveToConfiguration(bool save) { m_saveToConfiguration = save; }
    // Stores the flag and marks it as given.
    void setWritable(bool writable);
    // An empty text changes nothing; otherwise writable exactly when the
    // text is "true" in any letter case, and marked as given.
    void setWritable(const QString& text);
    // The kind for a keyword in any letter case; e_dlc_Static for an empty
    // or unknown one.
    void setDynamicLimitChange(const QString& text);
    // Replaces the single bit; the previous one dies with its last holder.
    void setBit(const CAppStorageBitPtr& bit) { m_bit = bit; }
    void setSlots(const QList<CAppStorageSlotPtr>& slotList) { m_slots = slotList; }
    // Enter under `position`; a replaced entry is not deleted.
    void insertTextSlot(int position, CAppStorageTextSlot* textSlot) { m_textSlots.insert(position, textSlot); }
    void insertValue(int position, CAppStorageValue* value) { m_values.insert(position, value); }

    // Enumeration value to text id, and the values in description order.
    QMap<int, QString>& enumTexts() { return m_enumTexts; }
    const QMap<int, QString>& enumTexts() const { return m_enumTexts; }
    QList<int>& enumOrder() { return m_enumOrder; }
    const QList<int>& enumOrder() const { return m_enumOrder; }

    double getScale() const { return m_scale; }
    int getDecimalPlaces() const { return m_decimalPlaces; }
    bool isWritable() const { return m_writable; }
    bool isWritableGiven() const { return m_writableGiven; }
    double getMinValue() const { return m_minValue; }
    double getMaxValue() const { return m_maxValue; }
    float getStep() const { return m_step; }
    quint8 getNumberSystemBase() const { return m_numberSystemBase; }
    bool isSaveToConfiguration() const { return m_saveToConfiguration; }
    int getDynamicLimitChange() const { return m_dynamicLimitChange; }
    CAppStorageBitPtr getBit() const { return m_bit; }
    QList<CAppStorageSlotPtr> getSlots() const { return m_slots; }
    // The entry under `position`, or null.
    CAppStorageTextSlot* findTextSlot(int position) const { return m_textSlots.value(position, nullptr); }
    CAppStorageValue* findValue(int position) const { return m_values.value(position, nullptr); }
    int getTextSlotCount() const { return m_textSlots.size(); }
    int getValueCount() const { return m_values.size(); }
    // The position at `index` in ascending order; -1 for an index outside
    // 0 .. count - 1.
    int getTextSlotPosition(int index) const;
    int getValuePosition(int index) const;
    // All entries, for whoever frees a dropped description.
    const QMap<int, CAppStorageTextSlot*>& textSlots() const { return m_textSlots; }
    const QMap<int, CAppStorageValue*>& values() const { return m_values; }

private:
    CComParamDef m_definition;
    double m_scale = 1.0;
    bool m_writable = false;
    bool m_writableGiven = false;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    int m_decimalPlaces = 0;
    float m_step = 0.0f;
    quint8 m_numberSystemBase = 10;
    bool m_saveToConfiguration = false;
    int m_dynamicLimitChange = e_dlc_Static;
    QList<CAppStorageSlotPtr> m_slots;
    CAppStorageBitPtr m_bit;
    QMap<int, CAppStorageTextSlot*> m_textSlots;
    QMap<int, CAppStorageValue*> m_values;
    QMap<int, QString> m_enumTexts;
    QList<int> m_enumOrder;
};
