// The people pieces the clan views share with the friends pages: the avatar, the age text and a
// clan mate's profile card.
export { Avatar } from '../friends'
export { agoText } from '../../card/cardText'
export { ClanCardDialog } from '../card/ClanCardDialog'
