// The shared controls every screen is built from.
export { AppContext, useApp, useLanguage, useOptionalApp, type AppContextValue, type FocusTarget, type Translator } from './context';
export { Icon, iconShapes, type IconName, type IconProps } from './icons';
export {
  requiredFieldRules,
  ruleKeyOf,
  useFormValidation,
  ValidatedForm,
  RequiredLegend,
  FormField,
  type FormValidation,
  type FieldErrors,
} from './forms';
export { ConfirmModal, type ConfirmRequest, type ConfirmTone } from './ConfirmModal';
export { askSavePath } from './dialogs';
export { focusablesOf, useFocusInside } from './focus';
export { MoneyText, StatCard, Badge, StatusBadge, statusTone, EmptyState, Card, filterByOwner } from './display';
export { currencyOptionLabel, CurrencySelect } from './currency';
export { DateInput } from './DateInput';
export { useLoader, type Loader } from './loader';
export { useNotices, Notices, NoticeBanner, ErrorBanner, ErrorDetails, BannerClose, FormError, SUCCESS_NOTICE_MS, type NoticesState, type NoticeTone } from './notices';
